#pragma once

#include <QObject>
#include <QString>

#include <string>

namespace ferrodot {

// Texts inside the program are UTF-8; widgets take QString.
inline QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

// Gives a widget (or action) the object name tests and the skin find it by.
template <typename W>
W* Named(W* object, const char* name) {
    object->setObjectName(QString::fromUtf8(name));
    return object;
}

}  // namespace ferrodot
