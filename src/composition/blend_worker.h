#pragma once
// The worker program of the blend series (VUDAvazur). Its one argument is
// a TAB-separated line:
//
// - 23 fields: one job of a slot. The output is made with the slot's own
//   tool copy, frame folder and AVI file; its status texts go into the
//   running value "Thrs" & slot of the store the line names (on change, at
//   most twice a second, the last always; platform/run_values.h); the
//   running value "Abrt" = "1" stops it ("失败，用户终止"). It never writes
//   the settings file itself. Its tool runs in the worker's own process
//   group, so ending the worker's group ends the tool too.
// - 8 fields: the picture-opacity step (WritePictureWithOpacity).
//
// A failed job's last status text carries its reason. Any other field
// count (a TAB inside a path shifts every field) makes nothing and reports
// "失败" with its reason when the slot can be read.
#include <QString>
#include <QStringList>

namespace blendworker {

// Runs the program on its arguments (without the program's own name);
// returns its exit code: 0 when the output or picture was made.
int run(const QStringList &arguments);

} // namespace blendworker
