#include "foundation/MakerSite.h"

#ifndef PELLIX_WEBSITE_URL
#define PELLIX_WEBSITE_URL "https://pellix.dravel.com"
#endif

namespace MakerSite {

QString address()
{
    QString base = QStringLiteral(PELLIX_WEBSITE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QUrl page(const QString& path)
{
    return QUrl(address() + path);
}

} // namespace MakerSite
