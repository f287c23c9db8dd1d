#pragma once
// The free pictures of an image-style skin. Each one is drawn by the layer
// pass whose number is its layer index, in collection order, so an earlier
// item lies below a later one. The collection owns its items and they own
// their pictures; an item keeps its address until it is replaced or the
// collection is cleared.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "meter/MeterPicture.h"

class TOSDLayer {
public:
    std::int32_t LayerIndex() const { return FLayerIndex; }
    void SetLayerIndex(std::int32_t Value) { FLayerIndex = Value; }
    const TPicture* LayerImage() const { return FLayerImage.get(); }
    void SetLayerImage(TPictureSlot Value) { FLayerImage = std::move(Value); }
    // The position is handed out by address so callers can change it in place.
    TPoint* LayerPos() { return &FLayerPos; }
    const TPoint* LayerPos() const { return &FLayerPos; }
    void SetLayerPos(const TPoint& Value) { FLayerPos = Value; }
    bool LayerEnable() const { return FLayerEnable; }
    void SetLayerEnable(bool Value) { FLayerEnable = Value; }

private:
    std::int32_t FLayerIndex = 0;
    TPictureSlot FLayerImage;
    TPoint FLayerPos;
    bool FLayerEnable = false;
};

class TOSDLaers {
public:
    TOSDLayer& Add()
    {
        FItems.push_back(std::make_unique<TOSDLayer>());
        return *FItems.back();
    }
    std::size_t Count() const { return FItems.size(); }
    TOSDLayer& GetOSDLayer(std::size_t Index) { return *FItems.at(Index); }
    const TOSDLayer& GetOSDLayer(std::size_t Index) const { return *FItems.at(Index); }
    // Puts Item, picture and all, in the place of the item at Index.
    void SetOSDLayer(std::size_t Index, TOSDLayer Item) { *FItems.at(Index) = std::move(Item); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TOSDLayer>> FItems;
};
