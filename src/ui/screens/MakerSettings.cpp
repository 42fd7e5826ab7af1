/*
 * Reads the build's ORVY_MAKER_* macros as UTF-8 QStrings. productLinkLabel is only the host part
 * of productUrl, and it is empty if that URL has none.
 */
#include "ui/screens/MakerSettings.h"

#include <QUrl>

namespace MakerSettings {

QString helpDeskUrl()
{
    return QString::fromUtf8(ORVY_MAKER_HELPDESK_URL);
}

QString supportEmail()
{
    return QString::fromUtf8(ORVY_MAKER_SUPPORT_EMAIL);
}

QString productUrl()
{
    return QString::fromUtf8(ORVY_MAKER_PRODUCT_URL);
}

QString productLinkLabel()
{
    return QUrl(productUrl()).host();
}

QString copyright()
{
    return QString::fromUtf8(ORVY_MAKER_COPYRIGHT);
}

} // namespace MakerSettings
