#pragma once

#include <QDialog>

class ReviewLogic;
class QPushButton;
class QTextBrowser;

// The review window, "Revisar la importación": what the import's new tables would change,
// before they replace the working folder's. A thin view over ReviewLogic. Enter replaces
// the tables (the default button); Escape and the close box cancel. The text scrolls
// inside the window, which never grows beyond the screen.
class TRevision : public QDialog {
    Q_OBJECT
public:
    explicit TRevision(ReviewLogic& logic, QWidget* parent = nullptr);

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void openReport();

    ReviewLogic& logic_;
    QTextBrowser* text_ = nullptr;
    QPushButton* replaceButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* reportButton_ = nullptr;
    bool placed_ = false;
};
