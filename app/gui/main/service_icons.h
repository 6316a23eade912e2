#pragma once
// The 16 x 16 pictures of the service list, drawn by the program: a green sprig, a pink
// hourglass, a red flame, a green open padlock, a dark apple, an orange maple leaf, a pink
// clock, a gold crown and a black question mark. Transparent where nothing is drawn.
#include <QPixmap>

#include "api/service_list.h"

namespace tarvo {

inline constexpr int kServiceIconSize = 16;

QPixmap serviceIconPixmap(ServiceIcon icon);

// The picture of the footer's 图片框1 (24 x 24): a magnifier over a phone.
QPixmap footerPicture();

}  // namespace tarvo
