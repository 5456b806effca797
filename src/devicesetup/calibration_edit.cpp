/*
 * Lets a set-up window edit a calibration on a private copy: Open takes the copy under the records
 * lock, and the window's destroyed signal carries changed points back, unless Close cuts that
 * connection first.
 */
#include "devicesetup/calibration_edit.h"

#include "control/car_thread.h"
#include "control/lt_kalib.h"

void TCalibrationEdit::Close()
{
    if (!window_.isNull()) {
        // The write-back is connected with owner_ as its receiver; without this the delete below
        // would fire it and store the points.
        QObject::disconnect(window_.data(), nullptr, owner_, nullptr);
        delete window_.data();
    }
}

bool TCalibrationEdit::CloseKeeping()
{
    if (window_.isNull())
        return true;
    if (!window_->close())
        return false;
    // The points go back now, while the owner is still whole, not when Qt frees it later.
    delete window_.data();
    return true;
}

bool TCalibrationEdit::Open(QWidget *owner, TCarThread &car, LT_CALIB &threadRecord, const char *caption)
{
    if (LtKalib.isNull()) {
        {
            auto hold = car.RecordsLock();
            copy_ = threadRecord;
        }
        // Held by value in the handler: copy_ is what the window edits, so only this can tell
        // whether a point changed.
        const LT_CALIB opened = copy_;
        auto *k = new TLtKalib(owner);
        LtKalib = k;
        window_ = k;
        owner_ = owner;
        if (caption != nullptr)
            k->setWindowTitle(QString::fromUtf8(caption));
        k->SetCalibration(&copy_);
        QObject::connect(k, &QObject::destroyed, owner, [this, &car, &threadRecord, opened] {
            const LT_CALIB &c = copy_;
            if (c.LtCode1 == opened.LtCode1 && c.LtPos1 == opened.LtPos1 && c.LtCode2 == opened.LtCode2 &&
                c.LtPos2 == opened.LtPos2)
                return;
            auto hold = car.RecordsLock();
            threadRecord.CopyCalibration(c);
        });
    }
    if (LtKalib.isNull())
        return false;
    LtKalib->show();
    return true;
}

TLtKalib *TCalibrationEdit::Window() const
{
    return window_.data();
}
