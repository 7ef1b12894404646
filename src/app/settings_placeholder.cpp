#include "app/fpub.h"

// Stands in for the option snapshot until the settings store's own
// definition is linked in; the weak symbol gives way to it.
__attribute__((weak)) void FPub::LoadSaveParam(bool) {}
