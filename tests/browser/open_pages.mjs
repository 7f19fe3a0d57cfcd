// Opens each written page in Chromium from its folder, as a seller opens "详情.html", and
// works it: every element gets the mouse, keyboard, focus and drag events, a scroll and a
// click, every form is submitted. Reports each page where a script, in any frame, called
// alert(), confirm(), prompt() or print(), and each request that leaves the item folder,
// other than a picture over http(s).
//   node open_pages.mjs DIR MODE,MODE...      (modes: orig todays raw)
import { chromium } from 'playwright-core';
import fs from 'fs';
import path from 'path';

const [dir, modeList] = process.argv.slice(2);
const modes = modeList.split(',');
const numbers = fs.readdirSync(dir).map(Number).filter(Boolean).sort((a, b) => a - b);
const events = ['mouseover', 'mouseenter', 'mousemove', 'mousedown', 'mouseup', 'dblclick',
  'contextmenu', 'focusin', 'keydown', 'keyup', 'keypress', 'input', 'change', 'wheel',
  'pointerover', 'pointerdown', 'pointerup', 'dragstart', 'drop', 'copy', 'paste', 'select',
  'toggle', 'blur', 'mouseout', 'mouseleave'];

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
const found = Object.fromEntries(modes.map(m => [m, { ran: [], reached: [] }]));
for (const n of numbers) {
  for (const mode of modes) {
    const file = path.resolve(dir, String(n), mode, mode === 'raw' ? '' : 'item', '详情.html');
    // The item folder: the page's own for a raw vector, one up for a written page.
    const folder = 'file://' + path.resolve(dir, String(n), mode) + '/';
    const context = await browser.newContext();
    const page = await context.newPage();
    const ran = [];
    const reached = [];
    page.on('dialog', d => { ran.push(`${d.type()}(${d.message()})`); d.dismiss().catch(() => {}); });
    await page.exposeBinding('__ran', (_, what) => ran.push(what));
    // In every frame, a data: or sandboxed one too, where Chromium shows no dialog.
    await page.addInitScript(() => {
      for (const name of ['alert', 'confirm', 'prompt', 'print'])
        window[name] = (message) => window.__ran(`${name}(${message ?? ''})`);
    });
    page.on('request', r => {
      const u = decodeURI(r.url());
      if (u.startsWith(folder) || u.startsWith('data:image/') || u.startsWith('about:')) return;
      if (r.resourceType() === 'image' && /^https?:/.test(u)) return;
      reached.push(`${r.resourceType()} ${u.slice(0, 100)}`);
    });
    try {
      await page.goto('file://' + file, { waitUntil: 'load', timeout: 5000 });
      await page.evaluate(async (names) => {
        for (const el of document.querySelectorAll('*')) {
          for (const name of names)
            try { el.dispatchEvent(new MouseEvent(name, { bubbles: true })); } catch {}
          try { el.focus(); } catch {}
          try { el.scrollTop = 10; el.scrollLeft = 10; } catch {}
          // A link to a web page is what a buyer may follow; anything else is clicked (an SVG
          // or MathML element, which has no click(), by its event).
          const href = el.getAttribute('href') || el.getAttribute('xlink:href') || '';
          if (/^\s*https?:/i.test(href)) continue;
          try {
            if (el.click) el.click();
            else el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
          } catch {}
        }
        window.dispatchEvent(new Event('resize'));
        window.dispatchEvent(new HashChangeEvent('hashchange'));
        for (const form of document.forms) try { form.requestSubmit(); } catch {}
        await new Promise(done => setTimeout(done, 300));
      }, events);
    } catch { /* the page went away or timed out: what it did is already recorded */ }
    await context.close();
    if (ran.length) found[mode].ran.push(`${n}: ${ran.slice(0, 2).join(' ')}`);
    if (reached.length) found[mode].reached.push(`${n}: ${reached.slice(0, 2).join(' | ')}`);
  }
}
await browser.close();
let live = 0;
for (const mode of modes) {
  const { ran, reached } = found[mode];
  console.log(`${mode}: ${numbers.length} pages, a script ran in ${ran.length}, ${reached.length} reached outside the item folder`);
  for (const line of [...ran, ...reached]) console.log(`  ${line}`);
  if (mode !== 'raw') live += ran.length + reached.length;
}
process.exit(live ? 1 : 0);
