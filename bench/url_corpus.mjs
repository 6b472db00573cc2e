// The URL benchmark's corpus: 10,000 realistic addresses the shell meets (portal pages, deep
// links, mail addresses, downloads, payment and console pages, shell pages), made by a seeded
// generator so the C++ and the Node side parse exactly the same texts. Run directly, it prints
// the corpus one address per line.
import { pathToFileURL } from 'node:url';
import { prng } from '../tests/url/url_input_generator.mjs';

const PORTAL = 'my.kelu.net';
const COUNT = 10000;

export function urlCorpus() {
  const rand = prng(4242);
  const int = (n) => Math.floor(rand() * n);
  const pick = (list) => list[int(list.length)];
  const id = () => String(100000 + int(900000));
  const uuid = () => Array.from({ length: 32 }, () => '0123456789abcdef'[int(16)])
    .join('').replace(/^(.{8})(.{4})(.{4})(.{4})/, '$1-$2-$3-$4-');
  const PAGES = ['nimbo', 'nimbo/orders', 'nimbo/inbox', 'nimbo/invoices', 'nimbo/settings/profile',
    'nimbo/support', 'login', 'nimbo/devices', 'nimbo/orders/' + id()];
  const makers = [
    () => `https://${PORTAL}/${pick(PAGES)}`,
    () => `https://${PORTAL}/${pick(PAGES)}?tab=${pick(['items', 'history', 'all'])}&page=${int(40)}#${pick(['top', 'list', ''])}`,
    () => `https://${PORTAL}/login?return=%2F${pick(PAGES).replaceAll('/', '%2F')}`,
    () => `https://${PORTAL}/v1/files/${pick(['invoice', 'receipt', 'contract'])}-2026-${1 + int(12)}.pdf?sig=${uuid()}`,
    () => `blob:https://${PORTAL}/${uuid()}`,
    () => `mailto:support@kelu.net?subject=${encodeURIComponent(pick(['Hỗ trợ đơn hàng ', 'Order help '])) + id()}&body=${encodeURIComponent('Xin chào, tôi cần giúp đỡ.')}`,
    () => `knbshell://open/${pick(PAGES)}?ref=${pick(['mail', 'desktop', 'qr'])}`,
    () => `https://${PORTAL}:443/${pick(PAGES)}`,
    () => `https://console.kelu.net/projects/${id()}/logs?since=2026-12-${10 + int(20)}T08:00:00Z`,
    () => `https://checkout.stripe.com/c/pay/cs_live_${uuid().replaceAll('-', '')}#fidkdWxOYHwn`,
    () => `https://www.paypal.com/checkoutnow?token=${id()}EC${id()}`,
    () => 'http://knbshell.localhost/offline.html',
    () => 'about:blank',
    () => `https://${PORTAL}/nimbo/search?q=${encodeURIComponent(pick(['máy lọc nước', 'hóa đơn tháng 11', 'filter']))}`,
  ];
  return Array.from({ length: COUNT }, () => pick(makers)());
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  process.stdout.write(urlCorpus().join('\n') + '\n');
}
