// The library's 128 KiB pool: first fit over boundary-tagged blocks, neighbours merged on free.
// Every widget, text, style list and timer comes from here, so the board's budget is what the
// screen can hold. A failed allocation goes to the assert handler, as LV_ASSERT_MALLOC does.
#include <cstring>

#include "internal.h"

namespace lvsim {
namespace {

constexpr size_t kAlign = 8;
constexpr size_t kHeader = 8;  // size with the used bit, size of the previous block

alignas(16) uint8_t pool_mem[LV_MEM_SIZE];
size_t used_bytes = 0;
size_t high_water = 0;
size_t used_blocks = 0;

struct Header {
    uint32_t size_used;  // block size (header included), bit 0 = used
    uint32_t prev_size;  // 0 for the first block
};

Header *hdr(size_t off) { return reinterpret_cast<Header *>(pool_mem + off); }
size_t block_size(const Header *h) { return h->size_used & ~1u; }
bool block_used(const Header *h) { return (h->size_used & 1u) != 0; }

bool owns(const void *p) {
    auto *b = static_cast<const uint8_t *>(p);
    return b >= pool_mem + kHeader && b < pool_mem + LV_MEM_SIZE;
}

void set_prev_of_next(size_t off) {
    size_t next = off + block_size(hdr(off));
    if (next < LV_MEM_SIZE) hdr(next)->prev_size = static_cast<uint32_t>(block_size(hdr(off)));
}

void *alloc_raw(size_t size) {
    if (size == 0) size = 1;
    size_t need = (size + kHeader + kAlign - 1) & ~(kAlign - 1);
    if (need > LV_MEM_SIZE) return nullptr;
    for (size_t off = 0; off < LV_MEM_SIZE; off += block_size(hdr(off))) {
        Header *h = hdr(off);
        size_t bs = block_size(h);
        if (block_used(h) || bs < need) continue;
        if (bs - need >= kHeader + kAlign) {  // split off the rest as a free block
            h->size_used = static_cast<uint32_t>(need);
            Header *rest = hdr(off + need);
            rest->size_used = static_cast<uint32_t>(bs - need);
            rest->prev_size = static_cast<uint32_t>(need);
            set_prev_of_next(off + need);
        }
        h->size_used |= 1u;
        used_bytes += block_size(h);
        used_blocks++;
        if (used_bytes > high_water) high_water = used_bytes;
        return pool_mem + off + kHeader;
    }
    return nullptr;
}

void free_raw(void *p) {
    size_t off = static_cast<size_t>(static_cast<uint8_t *>(p) - pool_mem) - kHeader;
    Header *h = hdr(off);
    if (!block_used(h)) return;  // double free: ignore rather than corrupt the list
    used_bytes -= block_size(h);
    used_blocks--;
    h->size_used &= ~1u;
    size_t next = off + block_size(h);
    if (next < LV_MEM_SIZE && !block_used(hdr(next))) {
        h->size_used = static_cast<uint32_t>(block_size(h) + block_size(hdr(next)));
        set_prev_of_next(off);
    }
    if (h->prev_size != 0) {
        size_t prev = off - h->prev_size;
        Header *ph = hdr(prev);
        if (!block_used(ph)) {
            ph->size_used = static_cast<uint32_t>(block_size(ph) + block_size(h));
            set_prev_of_next(prev);
        }
    }
}

// Gives the tail of a used block back when it is big enough to stand alone.
void shrink_raw(size_t off, size_t size) {
    Header *h = hdr(off);
    size_t bs = block_size(h);
    size_t need = (size + kHeader + kAlign - 1) & ~(kAlign - 1);
    if (bs < need + kHeader + kAlign) return;
    h->size_used = static_cast<uint32_t>(need | 1u);
    Header *rest = hdr(off + need);
    rest->size_used = static_cast<uint32_t>((bs - need) | 1u);
    rest->prev_size = static_cast<uint32_t>(need);
    set_prev_of_next(off + need);
    used_blocks++;  // counted as used until free_raw takes it back
    free_raw(pool_mem + off + need + kHeader);
}

}  // namespace

void pool_reset() {
    std::memset(pool_mem, 0, sizeof pool_mem);
    Header *h = hdr(0);
    h->size_used = LV_MEM_SIZE;
    h->prev_size = 0;
    used_bytes = 0;
    high_water = 0;
    used_blocks = 0;
}

size_t pool_used() { return used_bytes; }
size_t pool_high_water() { return high_water; }

}  // namespace lvsim

extern "C" {

void *lv_malloc(size_t size) {
    void *p = lvsim::alloc_raw(size);
    LV_ASSERT_MALLOC(p);
    return p;
}

void *lv_malloc_zeroed(size_t size) {
    void *p = lv_malloc(size);
    if (p != nullptr) std::memset(p, 0, size);
    return p;
}

void lv_free(void *data) {
    if (data == nullptr) return;
    if (!lvsim::owns(data)) {
        lv_assert_handler_call("lv_free: not from the pool");
        return;
    }
    lvsim::free_raw(data);
}

void *lv_realloc(void *data_p, size_t new_size) {
    if (data_p == nullptr) return lv_malloc(new_size);
    if (new_size == 0) {
        lv_free(data_p);
        return nullptr;
    }
    size_t off = static_cast<size_t>(static_cast<uint8_t *>(data_p) - lvsim::pool_mem) - lvsim::kHeader;
    size_t old_payload = lvsim::block_size(lvsim::hdr(off)) - lvsim::kHeader;
    if (new_size <= old_payload) {
        lvsim::shrink_raw(off, new_size);
        return data_p;
    }
    void *n = lv_malloc(new_size);
    if (n == nullptr) return nullptr;  // the old block stays valid, as realloc promises
    std::memcpy(n, data_p, old_payload);
    lvsim::free_raw(data_p);
    return n;
}

void lv_mem_monitor(lv_mem_monitor_t *mon) {
    if (mon == nullptr) return;
    std::memset(mon, 0, sizeof *mon);
    mon->total_size = LV_MEM_SIZE;
    for (size_t off = 0; off < LV_MEM_SIZE; off += lvsim::block_size(lvsim::hdr(off))) {
        const lvsim::Header *h = lvsim::hdr(off);
        if (lvsim::block_used(h)) continue;
        mon->free_cnt++;
        size_t payload = lvsim::block_size(h) - lvsim::kHeader;
        mon->free_size += payload;
        if (payload > mon->free_biggest_size) mon->free_biggest_size = payload;
    }
    mon->used_cnt = lvsim::used_blocks;
    mon->max_used = lvsim::high_water;
    mon->used_pct = static_cast<uint8_t>(100 * lvsim::used_bytes / LV_MEM_SIZE);
    mon->frag_pct = mon->free_size ? static_cast<uint8_t>(100 - 100 * mon->free_biggest_size / mon->free_size) : 0;
}

void *lv_memcpy(void *dst, const void *src, size_t len) { return std::memcpy(dst, src, len); }
void lv_memset(void *dst, uint8_t v, size_t len) { std::memset(dst, v, len); }
void lv_memzero(void *dst, size_t len) { std::memset(dst, 0, len); }
size_t lv_strlen(const char *str) { return str ? std::strlen(str) : 0; }
char *lv_strdup(const char *src) {
    if (src == nullptr) return nullptr;
    size_t n = std::strlen(src) + 1;
    auto *d = static_cast<char *>(lv_malloc(n));
    if (d != nullptr) std::memcpy(d, src, n);
    return d;
}

}  // extern "C"
