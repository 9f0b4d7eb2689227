/*
 * Header and footer editing does nothing here; every argument is ignored.
 */
#include "FWpHeaders.h"

void EditHeadersFooters(TWPRichText&, TWPRichText&, const std::string&, int&, QWidget*) {}
