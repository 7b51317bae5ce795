// Style sheet order matters: the toast theme, then the page's own rules, then the faces.
// Every sheet is part of the document's own: a sheet that came with the later
// part of the page would hold the first paint back until it had loaded.
import './app/toast/toast.css';
import './app/page.css';
import './features/library/downloadCard.css';
import '@fontsource/montserrat/400.css';
import '@fontsource/montserrat/700.css';
import '@fontsource/montserrat/900.css';

// The page's scripts are fetched at the window's first frame and run after it,
// so that frame already shows the backdrop. Were they the document's own
// module, they would run before the engine drew anything, and the window would
// stay blank for as long as they took.
// A module is evaluated once, however often it is imported.
const start = () => void import('./mountPage');
requestAnimationFrame(start);
// A window that is not shown draws no frame, and would never start the page.
if (document.visibilityState !== 'visible') start();
document.addEventListener('visibilitychange', start, { once: true });
