/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_PRODUCT_SERVICE_URL?: string;
  readonly VITE_WEBSITE_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
