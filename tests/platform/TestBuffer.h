#pragma once
// Stream buffers made in memory, for the frame unit's tests.

#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One buffer of one data block, with optional cursor and damage metadata.
struct TestBuffer {
    std::vector<uint8_t> memory;
    spa_chunk chunk{};
    spa_data data{};
    spa_meta_cursor cursor{};
    std::vector<spa_meta_region> damage;
    std::vector<spa_meta> metas;
    spa_buffer buffer{};

    TestBuffer(uint32_t maxsize, uint32_t offset, int32_t stride, uint32_t size = 1)
        : memory(maxsize, 0xA5)
    {
        chunk = {offset, size, stride, SPA_CHUNK_FLAG_NONE};
        data.maxsize = maxsize;
        data.data = memory.data();
        data.chunk = &chunk;
        Link();
    }
    void WithCursor(uint32_t id, int x, int y)
    {
        cursor = spa_meta_cursor{id, 0, {x, y}, {0, 0}, 0};
        metas.push_back(spa_meta{SPA_META_Cursor, sizeof(cursor), &cursor});
        Link();
    }
    void WithDamage(std::vector<spa_region> regions, size_t room)
    {
        damage.assign(room, spa_meta_region{});
        for (size_t i = 0; i < regions.size() && i < room; ++i)
            damage[i].region = regions[i];
        metas.push_back(spa_meta{SPA_META_VideoDamage, uint32_t(room * sizeof(spa_meta_region)),
                                 damage.data()});
        Link();
    }
    void Link()
    {
        buffer.n_metas = uint32_t(metas.size());
        buffer.metas = metas.data();
        buffer.n_datas = 1;
        buffer.datas = &data;
    }
};
