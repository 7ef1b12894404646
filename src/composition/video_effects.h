#pragma once
// The named effects of the picture video (the items of CmbEff) as filter
// texts of the video tool.
#include <QString>

// The filter text of the effect `name` over a video of `duration` whole
// seconds, or "" for a name that is not an effect ("图片无特效", "渐变"
// and anything else; names are compared exactly). The fades last 5 s, or
// half the video when it is shorter than 10 s, so that fade-in and
// fade-out never overlap or start before 0.
// With `filterOnly` false the result is `command` with " -vf <filter>" put
// before every " -y " instead ("" for an unknown name); `command` itself
// is never changed.
QString VideoEffectArgs(const QString &name, int duration, const QString &command, bool filterOnly);
