/*
 * Builds a hidden progress bar owned by parent, with a range from 0 to maximum.
 */
#include "devicesetup/countdown_bar.h"

#include <QProgressBar>
#include <QSizePolicy>

QProgressBar *MakeCountdownBar(QWidget *parent, const char *name, int maximum)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, maximum);
    bar->setTextVisible(false);
    // sizePolicy() returns a copy, so the changed policy must be set back.
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
    bar->hide();
    return bar;
}
