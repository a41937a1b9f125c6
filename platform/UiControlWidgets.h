// Internal to platform/: the widgets of the controls that the toolkit has no
// ready form for. Main thread only.
#pragma once

#include "platform/UserInterface.h"

#include <QColor>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

// A round lamp: on or off, each with its own colour.
class UiLed : public QWidget {
public:
    explicit UiLed(QWidget *parent) : QWidget(parent) {}
    bool on = false;
    int onRgb = VAL_RED;
    int offRgb = 0x400000;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Numeric control. Keeps every value it is given at full precision; the
// precision only rounds what is shown. Numbers are written with '.'.
class UiNumeric : public QDoubleSpinBox {
public:
    explicit UiNumeric(QWidget *parent);
    int dataType = VAL_DOUBLE;
    int precision = 2;
    bool dirty = false;  // edited by the operator since the last commit

    bool IsInteger() const { return dataType != VAL_DOUBLE && dataType != VAL_FLOAT; }
    // Sets the data type and the widest range it allows.
    bool SetDataType(int type);
    // Clamps to the limits and, for whole-number types, rounds.
    double Fit(double value) const;
    // Shows the value again, after the precision changed.
    void Refresh() { lineEdit()->setText(textFromValue(value())); }

protected:
    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
};

// Text box. Tab moves the focus on, as from every other control. With a
// maximum length it holds at most that many characters (a line break counts
// as one), as a string control does: what an edit or a paste would add
// beyond them is left out.
class UiTextBox : public QPlainTextEdit {
public:
    explicit UiTextBox(QWidget *parent);

    int MaxLength() const { return maxLength; }
    // 0: no limit. A lower limit cuts the end of the text.
    void SetMaxLength(int length);

private:
    int maxLength = 0;
    int changedFrom = 0, changedTo = 0;  // the part of the text the last change wrote

    void Bound();
};
