/*
 * Leaves text conversion and listing to the CaseName templates, so no table of names is kept here.
 */
#include "shared/JunkBucket.h"

#include "shared/CaseName.h"

namespace JunkBuckets {

QString rawValue(JunkBucket bucket)
{
    return CaseName::of(bucket);
}

std::optional<JunkBucket> fromRawValue(QStringView text)
{
    return CaseName::parse<JunkBucket>(text);
}

const QList<JunkBucket>& allCases()
{
    return CaseName::allCases<JunkBucket>();
}

} // namespace JunkBuckets
