#include "format.h"

namespace liteaccess::jet {

std::string versionName(Version version)
{
    switch (version) {
    case Version::Jet3:
        return "Jet 3 (Access 97)";
    case Version::Jet4:
        return "Jet 4 (Access 2000-2003)";
    case Version::Ace12:
        return "ACE 12 (Access 2007)";
    case Version::Ace14:
        return "ACE 14 (Access 2010)";
    case Version::Ace15:
        return "ACE 15 (Access 2013)";
    case Version::Ace16:
        return "ACE 16 (Access 2016)";
    case Version::Ace17:
        return "ACE 17 (Access 2019)";
    }
    return "unknown";
}

Format Format::forVersion(Version version)
{
    Format format; // the Jet 4 / ACE layout
    format.version = version;
    if (version != Version::Jet3)
        return format;

    format.jet3 = true;
    format.pageSize = 2048;
    format.dataRowCount = 8;
    format.dataRowTable = 10;
    format.tdefRowCount = 12;
    format.tdefTableType = 20;
    format.tdefMaxColumns = 21;
    format.tdefVarColumns = 23;
    format.tdefColumns = 25;
    format.tdefLogicalIndexes = 27;
    format.tdefRealIndexes = 31;
    format.tdefOwnedPages = 35;
    format.tdefFirstRealIndex = 43;
    format.indexRowCountSize = 8;
    format.columnSize = 18;
    format.columnNumber = 1;
    format.columnVarIndex = 3;
    format.columnPosition = 5;
    format.columnPrecision = 11;
    format.columnScale = 12;
    format.columnCodePage = 11;
    format.columnFlags = 13;
    format.columnExtFlags = 0;
    format.columnFixedOffset = 14;
    format.columnLength = 16;
    format.realIndexSize = 39;
    format.realIndexLead = 0;
    format.realIndexFlagsLead = 0;
    format.logicalIndexSize = 20;
    format.logicalIndexLead = 0;
    format.indexPrevPage = 8;
    format.indexNextPage = 12;
    format.indexTailPage = 16;
    format.indexPrefixLength = 20;
    format.indexPrefixLengthSize = 1;
    format.indexEntryMask = 22;
    format.indexEntryMaskSize = 226;
    format.nameLengthSize = 1;
    format.rowCountSize = 1;
    return format;
}

} // namespace liteaccess::jet
