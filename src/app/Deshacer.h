#pragma once

#include <QDialog>

class UndoLogic;
class QPushButton;

// The confirmation of "Deshacer la última importación": which set of tables comes back and
// what that changes; "&Deshacer" puts it back, "Cancelar" (the default, Escape and the
// close box) leaves everything as it is. True from exec() for "&Deshacer".
class TDeshacer : public QDialog {
    Q_OBJECT
public:
    explicit TDeshacer(const UndoLogic& logic, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* e) override;

private:
    QPushButton* undoButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    bool placed_ = false;
};
