#pragma once
// The text of the settings store, read and written by the program itself.
// QSettings' own INI reader turns values such as "@Variant(...)",
// "@ByteArray(...)" or "@Rect(...)" back into objects while it parses a file,
// before anyone asks for a key, and a few damaged bytes in such a value can
// make it ask for any amount of memory. Every key this program stores holds
// a plain text, so a value in that form is damaged and is never decoded.
// The layout is the one QSettings writes for plain texts: files written by
// earlier builds read the same, and QSettings reads what is written here.
#include <QByteArray>
#include <QVariantMap>

namespace settingsini {

// The keys of an INI text as "section/key" (keys of [General] without a
// section). A value is a text, or a list of texts when it holds commas
// outside quotes, as QSettings reads them ("@@" for "@", "@String(...)"
// for a text that holds a NUL character). A value in the form QSettings
// gives any other stored object ("@" and a type name, up to a closing ")")
// is left out, as if the key were not there; so is the whole value when
// one item of a list has that form.
void parse(QByteArrayView text, QVariantMap &map);

// The INI text of `map`, laid out and escaped as QSettings writes texts and
// lists of texts. A text that starts with "@" is written with "@@", so that
// it is never read as an object.
QByteArray compose(const QVariantMap &map);

} // namespace settingsini
