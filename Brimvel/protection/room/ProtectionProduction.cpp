#include "protection/room/ProtectionViewModel.h"

ProtectionViewModel::Deps ProtectionViewModel::production()
{
    Deps deps;
    return deps;
}
