// Text tables. The frame speaks Vietnamese or English, following the portal (see detectVi); both
// tables hold the same keys. Every text reaches markup through esc().

// The frame runs only on pages whose host is exactly the portal host, so the page's host names it.
const PORTAL_HOST = location.host;

const TV = Object.freeze({
  home: "Trang chủ",
  chat: "Sessions",
  inbox: "Inbox",
  vms: "Máy",
  ai: "AI",
  settings: "Cài đặt",
  secAcc: "Tài khoản",
  secSup: "Hỗ trợ",
  secApp: "Ứng dụng",
  theme: "Giao diện tối",
  themeL: "Giao diện sáng",
  wTitle: "KELU Nimbo",
  wSub: "Máy chủ + AI agent trong túi bạn",
  wStart: "Bắt đầu",
  wHave: "Đã có tài khoản?",
  wLogin: "Đăng nhập",
  wLink: "Liên kết bằng mã",
  account: "Tài khoản",
  billing: "Thanh toán & hoá đơn",
  support: "Ticket hỗ trợ",
  supChat: "Chat hỗ trợ",
  supChatSub: "AI trả lời ngay · gặp nhân viên · Zalo",
  supMail: "Email hỗ trợ",
  devices: "Thiết bị & ứng dụng đã liên kết",
  reload: "Tải lại",
  update: "Kiểm tra cập nhật",
  logout: "Đăng xuất & xoá dữ liệu máy này",
  logoutQ: "Đăng xuất khỏi KELU Nimbo và xoá dữ liệu đăng nhập trên máy này?",
  cancel: "Huỷ",
  ok: "Đăng xuất",
  linkTitle: "Liên kết bằng mã",
  linkLead: "Đăng nhập bằng Google, Apple, passkey hoặc đã đăng nhập sẵn trên trình duyệt / điện thoại?",
  linkBtn: "Liên kết bằng mã",
  linkStep: "Mở " + PORTAL_HOST + "/link trên trình duyệt đã đăng nhập (hoặc quét mã QR bằng điện thoại), kiểm tra mã rồi bấm Duyệt.",
  openBrowser: "Mở trình duyệt để duyệt",
  copy: "Sao chép mã",
  copied: "Đã chép",
  waiting: "Đang chờ bạn duyệt…",
  expired: "Mã đã hết hạn.",
  denied: "Yêu cầu liên kết đã bị từ chối.",
  retry: "Tạo mã mới",
  failed: "Không tạo được mã liên kết — kiểm tra mạng rồi thử lại.",
  done: "Đã liên kết — đang mở Nimbo…",
  close: "Đóng",
  needsNotify: (n) => n + " mục trong Inbox (lệnh chờ duyệt / agent hỏi / session chưa đọc)",
});

const TE = Object.freeze({
  home: "Home",
  chat: "Sessions",
  inbox: "Inbox",
  vms: "Servers",
  ai: "AI",
  settings: "Settings",
  secAcc: "Account",
  secSup: "Support",
  secApp: "App",
  theme: "Dark appearance",
  themeL: "Light appearance",
  wTitle: "KELU Nimbo",
  wSub: "Servers + AI agents in your pocket",
  wStart: "Get started",
  wHave: "Already have an account?",
  wLogin: "Sign in",
  wLink: "Link with a code",
  account: "Account",
  billing: "Billing & invoices",
  support: "Support tickets",
  supChat: "Support chat",
  supChatSub: "Instant AI answers · talk to staff · Zalo",
  supMail: "Support email",
  devices: "Linked apps & devices",
  reload: "Reload",
  update: "Check for updates",
  logout: "Sign out & wipe this device",
  logoutQ: "Sign out of KELU Nimbo and remove sign-in data from this device?",
  cancel: "Cancel",
  ok: "Sign out",
  linkTitle: "Link with a code",
  linkLead: "Use Google, Apple, a passkey, or already signed in on a browser / phone?",
  linkBtn: "Link with a code",
  linkStep: "Open " + PORTAL_HOST + "/link in a signed-in browser (or scan the QR code with your phone), check the code and tap Approve.",
  openBrowser: "Open browser to approve",
  copy: "Copy code",
  copied: "Copied",
  waiting: "Waiting for your approval…",
  expired: "This code has expired.",
  denied: "The link request was denied.",
  retry: "New code",
  failed: "Could not create a link code — check your connection and try again.",
  done: "Linked — opening Nimbo…",
  close: "Close",
  needsNotify: (n) => n + " item(s) need you (approvals / questions / unread sessions)",
});

// Whether the frame speaks Vietnamese, and the table in use; set at start and again by paint().
let VI = false;
let T = TE;

// Replaces the five markup characters, so texts and counts can be put into markup safely.
const ESC = Object.freeze({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" });
function esc(value) {
  const text = value === undefined || value === null ? "" : String(value);
  return text.replace(/[&<>"']/g, (c) => ESC[c]);
}
