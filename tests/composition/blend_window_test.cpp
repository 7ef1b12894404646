// The window's side of the blend series that needs no video: the opacity
// box keeps the random opacity's upper bound above it.
#include <gtest/gtest.h>

#include "app/fpub.h"
#include "platform/ui_services.h"

TEST(BlendWindow, UpperBoundOfTheRandomOpacityFollowsTheOpacity)
{
    ScopedScriptedUi ui;
    FPub w;
    struct Case
    {
        QString upper, opacity, upperAfter, opacityAfter;
    };
    const Case cases[] = {
        {QStringLiteral("60"), QStringLiteral("90"), QStringLiteral("90"), QStringLiteral("90")},
        {QStringLiteral("80"), QStringLiteral("70"), QStringLiteral("80"), QStringLiteral("70")},
        {QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("50")},
    };
    for (const Case &c : cases) {
        w.TMixTouM->setText(QStringLiteral("5"));
        w.TMixTouM2->setText(c.upper);
        w.TMixTouM->setText(c.opacity);
        EXPECT_EQ(w.TMixTouM2->text(), c.upperAfter) << c.upper.toStdString() << " " << c.opacity.toStdString();
        EXPECT_EQ(w.TMixTouM->text(), c.opacityAfter);
    }
}
