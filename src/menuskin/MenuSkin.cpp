#include "menuskin/MenuSkin.h"

std::unordered_map<UINT, CImgDesc>& CMenuSkin::ImageByCommand() {
    static std::unordered_map<UINT, CImgDesc> map;
    return map;
}
