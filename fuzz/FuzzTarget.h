#pragma once
#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

#include <cstddef>

class QCoreApplication;
#include <cstdint>

// The entry of one fuzz target: the fuzzer and the replay test both feed every input through it.
int FuzzOne(const uint8_t* data, size_t size);

namespace KavriFuzz
{
// The application object, created once: text codecs, time zones and file engines expect one.
void EnsureApplication();

// Makes that object: a core application unless a target that draws defines its own.
QCoreApplication* CreateApplication(int& argc, char** argv);

// A staging folder of the process's own with its "data" folder, made the experiment staging folder.
QString StagingFolder();

// A folder beside the staging folder that nothing may write into.
QString OutsideFolder();

// Writes bytes to a file, replacing what was there.
bool WriteFile(const QString& path, const QByteArray& bytes);

// The root element of the input read as XML; null when the text is not well-formed.
QDomElement ParseRoot(const uint8_t* data, size_t size, QDomDocument& doc);

// What the tree builder made of `text` in `doc` keeps within the readers' limits, and the measure taken
// before it never counted less.
void CheckXmlMeasure(const QByteArray& text, const QDomDocument& doc);

// The input up to its first NUL byte (all of it without one) as UTF-8 text; textSize is its length in bytes.
QString TextBeforeNul(const uint8_t* data, size_t size, size_t& textSize);

// Ends the process as a crash would, so that a broken invariant is kept as a finding.
[[noreturn]] void Fail(const char* what);
} // namespace KavriFuzz
