/*
 * Checks that once the translations are installed in the running application, Qt's standard Cancel
 * and Save buttons, created afterwards, carry Russian captions.
 */
#include "base/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(QtTranslations, QtsOwnButtonsSpeakRussian)
{
    ASSERT_TRUE(InstallQtTranslations(*QApplication::instance()));
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QString::fromUtf8("Сохранить"));
}
