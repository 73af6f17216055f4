#include "Capture.h"

TCaptureGeometry CaptureGeometry(int32_t W, int32_t H, int32_t F, QPoint P)
{
    TCaptureGeometry g;
    g.w = W / F;
    g.h = H / F;
    // The factor divides first, then the quotient is halved.
    g.origin = QPoint(P.x() - g.w / 2, P.y() - g.h / 2);
    return g;
}
