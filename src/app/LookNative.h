#pragma once

#include <QString>

// What the look asks of the operating system; one implementation per system.
namespace look::native {

// The family and size (in points) of the font the system draws its own dialogs with;
// an empty family where the platform theme already gives it to Qt.
struct DialogFont {
    QString family;
    double points = 0;
};
DialogFont systemDialogFont();

} // namespace look::native
