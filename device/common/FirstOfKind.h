#pragma once

#include <vector>

namespace spectro {

// The first element of `items` that is a T, or null: how a device's feature, protocol or bus
// of one kind is picked wherever several could serve.
template <class T, class Item>
T* firstOfKind(const std::vector<Item*>& items) {
    for (Item* item : items)
        if (auto* wanted = dynamic_cast<T*>(item)) return wanted;
    return nullptr;
}

}  // namespace spectro
