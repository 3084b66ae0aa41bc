#pragma once

#include <QString>

namespace vantro {

// An accessible object of another application, known by where it lives on the
// accessibility bus: the application's bus name and the object's path. Two handles are the
// same object exactly when both parts are equal.
struct AccessibleElement {
    QString busName;
    QString path;

    friend bool operator==(const AccessibleElement&, const AccessibleElement&) = default;
};

} // namespace vantro
