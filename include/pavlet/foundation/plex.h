#pragma once

// The block chain under the collections' node pools.

#include <cstddef>
#include <new>

#include "pavlet/platform/position.h"
#include "pavlet/platform/system.h"

// One heap block of a chain: a link to the next older block, then the elements. The elements start at a fixed
// offset, so node types may need up to 8-byte alignment on every target.
struct TPlex {
    TPlex* pNext;

    static constexpr size_t kDataOffset = sizeof(void*) > 8 ? sizeof(void*) : 8;
    static constexpr size_t kDataAlign = 8;

    void* data() { return reinterpret_cast<BYTE*>(this) + kDataOffset; }

    // Allocates room for `count` elements of `size` bytes and links the block at the head of the chain. A size too
    // large to allocate ends the call as operator new does.
    static TPlex* Create(TPlex*& head, size_t count, size_t size) {
        if (size != 0 && count > (static_cast<size_t>(-1) - kDataOffset) / size) throw std::bad_alloc();
        auto* block = static_cast<TPlex*>(::operator new(kDataOffset + count * size));
        block->pNext = head;
        head = block;
        return block;
    }

    // Deletes this block and every older one.
    void FreeDataChain() {
        for (TPlex* block = this; block != nullptr;) {
            TPlex* next = block->pNext;
            ::operator delete(block);
            block = next;
        }
    }
};

// A place in a list or map is the address of its node. Maps start their walks at BeforeStartPosition().

namespace pavlet {
inline POSITION BeforeStartPosition() {
    return reinterpret_cast<POSITION>(~UINT_PTR{0});
}
}  // namespace pavlet

// Exchanges a collection with a section of an XML profile; the documents module supplies the members that take it.
class TXmlSection;
