// Drives the store page the way a user does: elements are found by their role
// and visible text, clicked through WebDriver only once nothing covers them
// (splash, backdrops, a closing dialog), and what the page showed on the way
// (toasts, download card states, the native events) is recorded inside the
// page, so short-lived states are not missed between two polls.
import { PATIENCE_MS, waitFor } from './harness.mjs';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

// An XPath string literal for any text, quotes included.
export function xpathLiteral(text) {
  if (!text.includes("'")) return `'${text}'`;
  if (!text.includes('"')) return `"${text}"`;
  return `concat(${text
    .split("'")
    .map((part) => `'${part}'`)
    .join(`, "'", `)})`;
}

// Locators for the page's elements, by accessible role and name.
export const by = {
  button: (name) =>
    `//button[normalize-space(.)=${xpathLiteral(name)} or @aria-label=${xpathLiteral(name)}]`,
  productCard: (name) => `//*[@role='button'][.//*[normalize-space(text())=${xpathLiteral(name)}]]`,
  downloadCard: (name) => `//*[@role='group'][@aria-label=${xpathLiteral(name)}]`,
  dialog: (title) => `//*[@role='dialog'][.//h2[normalize-space(.)=${xpathLiteral(title)}]]`,
  input: (label) => `//input[@aria-label=${xpathLiteral(label)}]`,
  text: (text) => `//*[normalize-space(text())=${xpathLiteral(text)}]`,
  alt: (text) => `//img[@alt=${xpathLiteral(text)}]`,
};

// Finds the first element of an XPath that a user could see: laid out, not
// hidden, not inside a subtree hidden from assistive technology (a modal
// dialog hides the rest of the page that way). With `clickable`, its centre
// must also be hit by the pointer rather than by something on top of it.
const FIND_SCRIPT = `
  const [xpath, clickable] = arguments;
  const found = document.evaluate(xpath, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
  for (let i = 0; i < found.snapshotLength; i++) {
    const element = found.snapshotItem(i);
    if (element.getClientRects().length === 0) continue;
    if (element.closest('[aria-hidden="true"]')) continue;
    const style = getComputedStyle(element);
    if (style.visibility === 'hidden' || Number(style.opacity) === 0) continue;
    if (!clickable) return element;
    element.scrollIntoView({ block: 'center', inline: 'center' });
    const rect = element.getBoundingClientRect();
    const hit = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    if (hit && (element === hit || element.contains(hit))) return element;
  }
  return null;`;

// Keeps, inside the page, every toast shown, every status a download card
// showed, every set of download cards listed, every event of the two
// download events and the page's console errors and warnings. Installed once
// per document load.
const RECORDER_SCRIPT = `
  if (window.__e2e) return true;
  const record = { toasts: [], cardStates: [], cardLists: [], events: [], console: [] };
  window.__e2e = record;
  // The page reports what it does not show the user on its console.
  for (const level of ['error', 'warn']) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      record.console.push({ level, text: args.map((arg) => (arg instanceof Error ? arg.message : String(arg))).join(' ') });
      original(...args);
    };
  }
  const toastsSeen = new WeakSet();
  const lastCardText = new WeakMap();
  let lastList = '';
  const scan = () => {
    for (const toast of document.querySelectorAll('.orvane-toast')) {
      if (toastsSeen.has(toast)) continue;
      toastsSeen.add(toast);
      const details = toast.querySelector('.orvane-toast__details pre')?.textContent;
      record.toasts.push({
        text: toast.querySelector('.orvane-toast__text').textContent.trim(),
        severity: toast.dataset.severity,
        ...(details ? { details } : {}),
      });
    }
    const cards = [...document.querySelectorAll('[role="group"][aria-label]')];
    const list = JSON.stringify(cards.map((card) => card.getAttribute('aria-label')));
    if (list !== lastList) {
      lastList = list;
      record.cardLists.push(JSON.parse(list));
    }
    for (const card of cards) {
      const lines = card.innerText.split('\\n').map((line) => line.trim()).filter(Boolean);
      const text = lines.join('|');
      if (lastCardText.get(card) === text) continue;
      lastCardText.set(card, text);
      // The status line, and under "Downloading..." the transfer line that describes the bar.
      const status = card.querySelector('[role="status"]');
      const described = card.querySelector('[role="progressbar"]')?.getAttribute('aria-describedby');
      const transfer = described ? (document.getElementById(described)?.textContent.trim() ?? null) : null;
      record.cardStates.push({
        name: card.getAttribute('aria-label'),
        percent: lines[0],
        status: status ? status.textContent.trim() : lines.at(-1),
        transfer,
      });
    }
  };
  new MutationObserver(scan).observe(document.body, { subtree: true, childList: true, characterData: true });
  scan();
  await window.orvane.listen('download-progress', (payload) => record.events.push({ event: 'download-progress', ...payload }));
  await window.orvane.listen('done_adding_product', (payload) => record.events.push({ event: 'done_adding_product', ...payload }));
  return true;`;

export class StorePage {
  constructor(app) {
    this.app = app;
  }

  get client() {
    return this.app.client;
  }

  // The main layout is up and the splash no longer covers it. Without
  // `record` the page runs as a user's does, with no recorder watching every
  // change it makes (a benchmark of the page's own work).
  async ready({ record = true } = {}) {
    await this.app.waitForPage();
    if (record) await this.app.evaluate(RECORDER_SCRIPT);
    await this.waitForClickable(by.input('Product code'), { what: 'the main layout without the splash' });
  }

  async find(xpath, { clickable = false } = {}) {
    // An element the page removes between the script's answer and the
    // driver's handle for it is "stale": the page was changing, so look again.
    for (let attempt = 1; ; attempt++) {
      try {
        const element = await this.client.executeScript(FIND_SCRIPT, [xpath, clickable]);
        return element && element[ELEMENT_KEY] ? element[ELEMENT_KEY] : null;
      } catch (error) {
        if (attempt >= 5 || !/stale element/i.test(String(error?.message ?? error))) throw error;
      }
    }
  }

  async isShown(xpath) {
    return (await this.find(xpath)) !== null;
  }

  async waitForShown(xpath, { timeoutMs = PATIENCE_MS, what = xpath } = {}) {
    return waitFor(() => this.find(xpath), { timeoutMs, what: `${what} to be shown` });
  }

  async waitForGone(xpath, { timeoutMs = PATIENCE_MS, what = xpath } = {}) {
    await waitFor(async () => !(await this.isShown(xpath)), { timeoutMs, what: `${what} to go` });
  }

  async waitForClickable(xpath, { timeoutMs = PATIENCE_MS, what = xpath } = {}) {
    return waitFor(() => this.find(xpath, { clickable: true }), { timeoutMs, what: `${what} to take a click` });
  }

  async click(xpath, options = {}) {
    const element = await this.waitForClickable(xpath, options);
    await this.client.elementClick(element);
  }

  async type(xpath, text) {
    const element = await this.waitForClickable(xpath);
    await this.client.elementClick(element);
    await this.client.elementClear(element);
    // A clear the page's own state does not hear of (a field that kept its
    // code) is done as a user does it: select all, delete.
    await this.client.elementSendKeys(element, '\uE009a\uE000\uE003');
    await this.client.elementSendKeys(element, text);
  }

  // The box itself is drawn by the toolkit over an invisible input, so its
  // state is read from the input directly.
  async checkboxChecked(dialog) {
    return this.app.evaluate(
      `const [xpath] = arguments;
       const box = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       if (!box) throw new Error('no checkbox in the dialog');
       return box.checked;`,
      `${dialog}//input[@type='checkbox']`,
    );
  }

  async value(xpath) {
    const element = await this.waitForShown(xpath);
    return this.client.getElementProperty(element, 'value');
  }

  // What the recorder has seen since this document was loaded.
  async recorded() {
    return this.app.evaluate('return window.__e2e;');
  }

  // The latest state the recorder saw of the download card of `name`.
  async cardState(name) {
    return (await this.recorded()).cardStates.filter((state) => state.name === name).at(-1) ?? null;
  }

  // Until the latest state of the card of `name` passes `check`; returns it.
  async waitForCard(name, check, what) {
    return waitFor(async () => {
      const state = await this.cardState(name);
      return state && check(state) ? state : null;
    }, { what });
  }

  // How much the recorder holds now; waits given it look only at what came later.
  async mark() {
    const { toasts, events } = await this.recorded();
    return { toasts: toasts.length, events: events.length };
  }

  async waitForToast(text, { since = { toasts: 0 }, timeoutMs = PATIENCE_MS } = {}) {
    return waitFor(
      async () => (await this.recorded()).toasts.slice(since.toasts).find((toast) => toast.text === text) ?? null,
      { timeoutMs, what: `a toast "${text}"` },
    );
  }

  // The page's answer to the next folder picker, as the user's choice.
  async answerNextFolderPicker(folder) {
    const reply = await this.app.invoke('test:set_next_folder', { path: folder });
    if (!reply.ok) throw new Error(`test:set_next_folder failed: ${reply.message}`);
  }

  // Types a code and presses the add button; the dialog titled with the
  // product's name opens.
  async lookUp(code, productName) {
    await this.type(by.input('Product code'), code);
    await this.click(by.button('Add product'));
    await this.waitForShown(by.dialog(productName), { what: `the install dialog "${productName}"` });
  }

  // In the open dialog titled `dialogTitle`: "Select Path", answered with `folder`.
  async selectPath(dialogTitle, folder) {
    await this.answerNextFolderPicker(folder);
    await this.click(`${by.dialog(dialogTitle)}${by.button('Select Path')}`);
    await this.waitForShown(`${by.dialog(dialogTitle)}${by.text(folder)}`, { what: `the chosen folder ${folder}` });
  }

  // The whole add-product flow up to the download card. With `anotherCopy`
  // the product is in the library already: the dialog asks first, and the
  // question's "Download" answers it.
  async install(code, productName, folder, { anotherCopy = false } = {}) {
    await this.lookUp(code, productName);
    await this.selectPath(productName, folder);
    await this.click(by.button('Download'));
    if (anotherCopy) {
      const question = `${by.dialog(productName)}//*[@role='alert'][contains(., 'Install another copy?')]`;
      await this.waitForShown(question, { what: 'the question whether to install another copy' });
      await this.click(`${by.dialog(productName)}${by.button('Download')}`);
    }
    await this.waitForGone(by.dialog(productName), { what: 'the install dialog' });
  }

  async waitForCompletion(productName, { since = { events: 0 }, timeoutMs = 2 * PATIENCE_MS } = {}) {
    return waitFor(
      async () =>
        (await this.recorded()).events
          .slice(since.events)
          .find((event) => event.event === 'done_adding_product' && event.message === `Downloaded ${productName}`) ??
        null,
      { timeoutMs, what: `the completion of ${productName}` },
    );
  }

  // Whether the page has loaded again since `mark` was called.
  async markDocument() {
    await this.app.evaluate('window.__e2eMark = true;');
  }

  async waitForReload() {
    await waitFor(
      async () => {
        try {
          return await this.client.executeScript(
            'return document.readyState === "complete" && !!window.orvane && !window.__e2eMark',
            [],
          );
        } catch {
          return false;
        }
      },
      { what: 'the page to load again' },
    );
    await this.ready();
  }

  async screenshot() {
    return this.app.screenshot();
  }
}
