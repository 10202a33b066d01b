#include "operator/StagraCHOP.h"

// The node has no info table; answering an empty one tells the host there is nothing to ask for.
bool StagraCHOP::FillInfoTableSize(InfoTableSize* size)
{
    size->rowCount = 0;
    size->columnCount = 0;
    size->byColumn = false;
    return true;
}
