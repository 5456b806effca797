#pragma once
// A barcode scanner as the workstation sees it: a keyboard that types the code into the
// widget with the input focus a key every ~2 ms and ends it with Enter. Each key carries
// its time stamp as the window system's would; the events between keys are served, as a
// running program serves them.
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace vexa3::test
{

class TScanner
{
public:
    static constexpr quint64 KeyMs = 2;

    // Types `code` and Enter into the widget that has the focus in `window` (the window
    // the scanner's user has in front; the application's focus widget when none is named).
    void Scan(const QString &code, QWidget *window = nullptr)
    {
        for (const QChar c : code)
            Key(window, KeyOf(c), QString(c));
        Key(window, Qt::Key_Return, QStringLiteral("\r"));
    }
    quint64 Now() const { return now_; }
    // The person's pause before the next scan.
    void Pause(quint64 ms) { now_ += ms; }

private:
    static int KeyOf(QChar c)
    {
        if (c.isDigit())
            return Qt::Key_0 + c.digitValue();
        if (c.isLetter() && c.unicode() < 128)
            return Qt::Key_A + (c.toUpper().unicode() - 'A');
        return 0;
    }
    static QWidget *Receiver(QWidget *window)
    {
        if (window == nullptr)
            return QApplication::focusWidget();
        QWidget *w = window->window();
        return w->focusWidget() ? w->focusWidget() : w;
    }
    void Key(QWidget *window, int key, const QString &text)
    {
        QWidget *to = Receiver(window);
        if (to == nullptr)
            return;
        now_ += KeyMs;
        Send(to, QEvent::KeyPress, key, text);
        if (QWidget *after = Receiver(window))
            to = after;
        Send(to, QEvent::KeyRelease, key, text);
        QCoreApplication::processEvents();
    }
    void Send(QWidget *to, QEvent::Type type, int key, const QString &text)
    {
        QKeyEvent e(type, key, Qt::NoModifier, text);
        e.setTimestamp(now_);
        QApplication::sendEvent(to, &e);
    }

    quint64 now_ = 5000000; // the keyboard's clock
};

} // namespace vexa3::test
