/*
 * Finds an executable through Qt in two passes, so that a match in the program folder wins over
 * one on the search path.
 */
#include "ui/program_lookup.h"

#include <QDir>
#include <QStandardPaths>

namespace ferrodot {

namespace {

std::string FindIn(const std::string& name, const QStringList& folders) {
    // Given an empty list, findExecutable would search the system's PATH instead, so no folders
    // has to mean not found.
    if (folders.isEmpty()) return {};
    return QStandardPaths::findExecutable(QString::fromStdString(name), folders).toStdString();
}

}  // namespace

std::string LookUpProgram(const std::string& name, const std::string& programFolder,
                          const std::vector<std::string>& searchPath) {
    QStringList folders;
    if (!programFolder.empty()) folders << QString::fromStdString(programFolder);
    if (std::string found = FindIn(name, folders); !found.empty()) return found;
    folders.clear();
    for (const std::string& folder : searchPath) {
        if (!folder.empty()) folders << QString::fromStdString(folder);
    }
    return FindIn(name, folders);
}

std::vector<std::string> SearchPathFromEnvironment() {
    std::vector<std::string> folders;
    const QString path = qEnvironmentVariable("PATH");
    // With ":" as the separator, "/a::/b" gives two folders; an unset PATH gives none.
    for (const QString& folder : path.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        folders.push_back(folder.toStdString());
    return folders;
}

}  // namespace ferrodot
