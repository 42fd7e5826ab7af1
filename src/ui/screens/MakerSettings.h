#pragma once

#include <QString>

// The maker's fixed addresses and copyright line, settings of the build. The popover uses them
// where the configuration gives none, and the not-connected page always.
namespace MakerSettings {

QString helpDeskUrl();
QString supportEmail();
QString productUrl();
// The product site's host name, the footer link's label.
QString productLinkLabel();
QString copyright();

} // namespace MakerSettings
