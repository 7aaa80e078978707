#pragma once
// Reads one member of a zip archive (a workbook), stored or deflated, without an unzip program:
// the tests read it the same way on every system.

#include <QByteArray>
#include <QString>

namespace apptest {

// The member's bytes; empty when the archive cannot be read or has no such member.
QByteArray ZipMember(const QString& archive, const QString& member);

}  // namespace apptest
