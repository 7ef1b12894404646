#include "app/fpub.h"

// Placeholders until start-up and shutdown are built.
void FPub::Form_Load() {}
bool FPub::Form_Unload() { return true; }
