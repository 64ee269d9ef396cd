#pragma once
// The ten figures of a site's or favourite's traffic record ("最近一次登录", "历史总计"), as the site
// manager and the favourites dialog both show them.
#include <vector>

class QBoxLayout;
class QLabel;

namespace tarnwick {

struct TTrafficStatistics;

// Adds the two groups of figures to into; their value labels are appended to figures in order.
void AddTrafficGroups(QBoxLayout* into, std::vector<QLabel*>& figures);
// Fills the labels AddTrafficGroups made from a traffic record.
void ShowTrafficFigures(const std::vector<QLabel*>& figures, const TTrafficStatistics& traffic);

} // namespace tarnwick
