#pragma once
// The about box and the progress window that the editors show around a write.
#include <QDialog>

class QLabel;
class QProgressBar;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    QLabel *ProductName, *Version, *Comments, *Copyright;
    QPushButton* OKButton;
};

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    QLabel* Label1;
    QProgressBar* ProgressBar1;
    // Moves the bar by n, clamped to its range; from any thread.
    void StepBy(int n);
    // Sets the bar's position; from any thread.
    void SetPosition(int value);
};

extern TAboutBox* AboutBox;
extern TForm1* Form1;
