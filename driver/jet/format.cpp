#include "format.h"

namespace liteaccess::jet {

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
