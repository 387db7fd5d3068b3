#include "app/files/chain_drummers.h"

#include "data/io_params.h"
#include "data/meff_chain.h"

#include <climits>
#include <new>

namespace Quorvane {

CMEffElem *ChainDrummers::element(int index) const
{
    if (index < 0)
        return nullptr;
    CMEffElem *elem = chain_.GetFirstElem();
    for (; elem && index > 0; --index)
        elem = static_cast<CMEffElem *>(elem->GetNext());
    return elem;
}

bool ChainDrummers::isActive(int index)
{
    const CMEffElem *elem = element(index);
    return elem && elem->active;
}

void ChainDrummers::setActive(int index, bool active)
{
    CMEffElem *elem = element(index);
    if (elem && (elem->active != 0) != active)
        chain_.ActiveMEffElem(elem);
}

// Both go through the element, which keeps the state as the drummer's last:
// a drummer that hangs later is saved with it, as the rest of its part is.
bool ChainDrummers::saveState(int index, std::string &state)
{
    CMEffElem *elem = element(index);
    PORTDESCR saved;
    if (!elem || !elem->effect || !elem->GetMEffectState(&saved))
        return false;
    try {
        state.assign(static_cast<const char *>(saved.params), saved.params ? saved.paramsSize : 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

bool ChainDrummers::loadState(int index, const std::string &state)
{
    CMEffElem *elem = element(index);
    PORTDESCR loaded;
    if (!elem || !elem->effect || state.size() > LONG_MAX ||
        !loaded.SetParams(state.data(), static_cast<long>(state.size())))
        return false;
    return elem->SetMEffectState(&loaded) != 0;
}

} // namespace Quorvane
