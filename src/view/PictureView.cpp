#include "PictureView.h"

QStringList FollowCaptions()
{
    return {QStringLiteral("Pointer"), QStringLiteral("Keyboard focus and caret"),
            QStringLiteral("Pointer, focus and caret")};
}

QString FollowCaption(TFollow follow) { return FollowCaptions().at(int(follow)); }
