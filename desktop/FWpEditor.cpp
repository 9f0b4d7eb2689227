#include "FWpEditor.h"

bool TWordPad::ShowModal(TWPRichText&, const std::string&, const std::string&, const std::vector<TSubdoc*>&,
                         QWidget*)
{
    return false;
}
