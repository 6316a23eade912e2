// The demo configuration built into tarvo-sim: one account and services that show every price
// form, every TIME icon and a delayed service.
#include "sim/sim_config.h"

namespace tarvo::sim {

// Returns the configuration as JSON text, which tarvo-sim also prints unchanged for
// --print-default-config. The text is built on the first call and lives until the program ends, so
// callers may keep the reference.
const std::string& SimConfig::builtInDefaultText() {
    // The json delimiter is needed: the local name ending in "(FMI)" contains a closing
    // parenthesis followed by a quote, which would end a plain raw string there. Backslashes are
    // not processed either, so the \r\n in an "info" value reaches the JSON parser as an escape
    // and becomes a line break only when parsed. Real line breaks inside a JSON string would be
    // invalid. C++ comments cannot be put between the lines below, as they would become part of
    // the text.
    static const std::string text = R"json({
  "seed": 1,
  "latency_ms": 0,
  "pending_polls": 2,
  "resubmit_window_s": 0,
  "reference_start": 41872305,
  "reference_text_every": 4,
  "faults": { "drop": 0, "http500": 0, "garbage": 0, "slow": 0, "slow_ms": 5000 },
  "accounts": [
    { "user": "demo", "key": "demo-key-0000", "credit": 100 }
  ],
  "services": [
    { "id": "9", "name": "iPhone Basic Info", "local_name": "苹果基础信息查询", "price": "0.50", "time": "一",
      "fields": ["型号", "颜色", "容量", "序列号", "激活状态", "保修状态"] },
    { "id": "100", "name": "Carrier & SIM Lock", "local_name": "运营商与网络锁查询", "price": "1.20", "time": "三",
      "fields": ["Model", "Serial Number", "Carrier", "SIM Lock", "Blacklist", "购买国家"] },
    { "id": "2045", "name": "GSX Full Report", "local_name": "GSX全面报告（延时）", "price": "2.80", "time": "延时",
      "ready_after_s": 20,
      "info": "<b>型号</b><br>\r\n序列号<br>\r\n购买日期<br>\r\n保修状态<br>\r\n运营商<br>\r\n网络锁<br>\r\n查找我的iPhone<br>\r\n结果" },
    { "id": "10", "name": "Find My iPhone Status", "local_name": "查找我的iPhone状态 (FMI)", "price": "0.00", "time": "二",
      "fields": ["Model", "IMEI", "Find My iPhone", "iCloud状态"] },
    { "id": "301", "name": "Activation Check", "local_name": "激活状态检测", "price": "0.10", "time": "五",
      "info": "" },
    { "id": "12", "name": "Samsung Info", "local_name": "三星信息查询", "price": "0.80", "time": "四",
      "fields": ["Model", "Serial Number", "颜色", "Carrier", "保修状态"] },
    { "id": "56", "name": "Warranty Check", "local_name": "保修查询", "price": "0.20", "time": "六",
      "fields": ["型号", "购买日期", "保修状态", "购买国家"] },
    { "id": "88", "name": "MDM Status", "local_name": "监管锁查询", "price": "1.50", "time": "七",
      "fields": ["Model", "IMEI", "监管锁"] },
    { "id": "77", "name": "Blacklist Check", "local_name": "黑名单查询", "price": "0.30", "time": "八",
      "fields": ["IMEI", "Model", "Blacklist", "结果"] },
    { "id": "5001", "group": "iCloud服务", "name": "iCloud Removal", "local_name": "iCloud解锁", "price": "25.00",
      "time": "七", "fields": ["Model", "结果"] }
  ]
})json";
    return text;
}

}  // namespace tarvo::sim
