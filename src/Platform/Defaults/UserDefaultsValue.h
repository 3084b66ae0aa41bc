#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <variant>

namespace vantro {

// One value of the user-defaults domain, of one of the five types the product stores.
// A value reads back as the same alternative it was written as.
using UserDefaultsValue = std::variant<QByteArray, QString, QStringList, bool, qint64>;

} // namespace vantro
