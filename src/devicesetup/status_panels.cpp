/*
 * Builds a status bar whose panels share out the width through Qt's size hints: a panel reports a
 * preferred and a minimum width, and the layout settles between them.
 */
#include "devicesetup/status_panels.h"

#include <QLabel>
#include <QStatusBar>
#include <algorithm>

namespace
{
// A panel that asks for its design width, but needs only its text's.
class TStatusPanel : public QLabel
{
public:
    TStatusPanel(QWidget *parent, int designWidth) : QLabel(parent), design_(designWidth) {}
    QSize sizeHint() const override
    {
        const QSize text = QLabel::sizeHint();
        return QSize(std::max(design_, text.width()), text.height());
    }
    // With design width 100, a text 60 wide gives hint 100 and minimum 60; a text 130 wide gives
    // 130 for both.
    QSize minimumSizeHint() const override { return QLabel::sizeHint(); }

private:
    int design_;
};
} // namespace

// The caller's array must have room for one pointer per width.
QStatusBar *MakeStatusPanels(QWidget *parent, const char *name, std::initializer_list<int> widths, QLabel **panels)
{
    auto *bar = new QStatusBar(parent);
    bar->setObjectName(name);
    bar->setSizeGripEnabled(false);
    int i = 0;
    for (int width : widths) {
        auto *panel = new TStatusPanel(bar, width);
        panel->setObjectName(QString::fromLatin1(name) + "Panel" + QString::number(i));
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        const bool last = i + 1 == static_cast<int>(widths.size());
        bar->addWidget(panel, last ? 1 : 0);
        panels[i++] = panel;
    }
    return bar;
}
