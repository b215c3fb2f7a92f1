// MakerSite: the maker's web site, whose pages "/terms" and "/privacy" hold
// the legal documents. A build setting (PELLIX_WEBSITE_URL); links to it are
// opened in the user's browser, never fetched by the program.
#pragma once

#include <QString>
#include <QUrl>

namespace MakerSite {

// Base address without a trailing slash, e.g. "https://pellix.dravel.com".
QString address();
// The full address of a page on the site; path starts with "/".
QUrl page(const QString& path);

} // namespace MakerSite
