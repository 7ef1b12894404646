#pragma once
#include <QString>

// The open dialog's filters are written as "description|patterns" pairs
// ("视频文件|*.mp4;*.avi", pairs joined by "|"). Qt's dialog wants
// "description (*.mp4 *.avi)" joined by ";;"; without that it shows no file
// at all. Upper-case patterns are added so that CLIP.MP4 is offered on
// case-sensitive file systems too.
QString toQtNameFilter(const QString &filter);
