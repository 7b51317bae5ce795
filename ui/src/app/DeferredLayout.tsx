import { MainLayout } from './MainLayout';

export interface DeferredLayoutProps {
  shown: boolean;
}

/** The main layout, in a chunk of its own that loads while the splash plays. */
export default function DeferredLayout({ shown }: DeferredLayoutProps) {
  return shown ? <MainLayout /> : null;
}
